// What the shared library exports: the classes below, nothing of the engine.
#pragma once

#define KELPOR_API __attribute__((visibility("default")))
