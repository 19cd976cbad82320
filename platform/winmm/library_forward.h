// Functions of a library opened at run time, each defined under the library's
// own name so that the code calling it reads as if the library were linked.
// The file using these defines, before them, `Find<Function>(name)`: the
// library's own function of that name, or null where the library is missing.
// Each forwarder looks its function up once and then only calls through.
#ifndef VELORIN_WINMM_LIBRARY_FORWARD_H
#define VELORIN_WINMM_LIBRARY_FORWARD_H

// One forwarder: the name, what a failure answers, and the parameters twice
// (declared, then passed on).
#define FORWARD(result, name, failure, parameters, arguments)                                                   \
    extern "C" result name parameters                                                                          \
    {                                                                                                          \
        static auto *function = Find<result parameters>(#name);                                              \
        return function ? function arguments : failure;                                                       \
    }
#define FORWARD_VOID(name, parameters, arguments)                                                               \
    extern "C" void name parameters                                                                            \
    {                                                                                                          \
        static auto *function = Find<void parameters>(#name);                                                \
        if (function)                                                                                          \
            function arguments;                                                                                \
    }

#endif
