// A model header that names an application header: the layering check must
// report this include (tests/CMakeLists.txt runs it on this folder).
#pragma once

#include "app/Application.h"
#include "model/Model.h"
