#include "mpsse_bus.h"
