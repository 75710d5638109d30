// The whole library: Graph, Matching and Error.
#pragma once

#include "kelpor/Error.h"
#include "kelpor/Graph.h"
#include "kelpor/Matching.h"
