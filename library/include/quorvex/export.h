// The one export macro of the library, for the exported class and the core API alike.
//   building QuorvexDLL:          QUORVEX_BUILDING_LIBRARY (exports)
//   linking its objects directly: QUORVEX_STATIC (in-process tests and tools: no decoration)
//   any other caller:             imports from the shared library
#pragma once

#if defined(QUORVEX_STATIC)
#define QUORVEX_CORE_API
#elif defined(_WIN32)
#if defined(QUORVEX_BUILDING_LIBRARY)
#define QUORVEX_CORE_API __declspec(dllexport)
#else
#define QUORVEX_CORE_API __declspec(dllimport)
#endif
#else
#define QUORVEX_CORE_API __attribute__((visibility("default")))
#endif
