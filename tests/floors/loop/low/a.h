// Low, but reaching up.
#pragma once
#include "high/b.h"
