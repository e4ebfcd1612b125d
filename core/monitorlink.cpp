// Placeholder until the socket classes land.
#include "core/monitorlink.h"
