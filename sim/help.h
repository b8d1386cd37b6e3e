// What tovaskel-apply-sim --help and --version print.
#pragma once

extern const char kSimHelp[];
extern const char kSimVersion[];
