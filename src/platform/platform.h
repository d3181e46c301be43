// The platform layer: the only code that calls the operating system directly.
// One interface, two implementations (posix/ and windows/), chosen by the build.
#pragma once

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
