// An application header that names a model header: allowed.
#pragma once

#include "model/Model.h"
