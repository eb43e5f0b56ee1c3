// Member paths live with the lowest layer that names fields by them (the
// settings field rows of dsp/); the chain's rows use the same.
#pragma once

#include "dsp/MemberPath.h"
