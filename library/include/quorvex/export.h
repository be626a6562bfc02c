// Export macro of the core API that the command line and the tests call.
#pragma once

#if defined(_WIN32)
#if defined(QUORVEX_BUILDING_LIBRARY)
#define QUORVEX_CORE_API __declspec(dllexport)
#else
#define QUORVEX_CORE_API __declspec(dllimport)
#endif
#else
#define QUORVEX_CORE_API __attribute__((visibility("default")))
#endif
