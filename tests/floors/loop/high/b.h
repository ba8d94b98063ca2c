// High, and rightly reaching down.
#pragma once
#include "low/a.h"
