#include "engine/EngineSteps.h"
