// The whole library: Graph, Matching, Method, Error and the version macros.
#pragma once

#include "kelpor/Error.h"
#include "kelpor/Graph.h"
#include "kelpor/Matching.h"
#include "kelpor/Version.h"
