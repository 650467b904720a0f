#pragma once

#include <cstdio>
#include <dlfcn.h>

namespace kavuro {

// A shared library loaded on its first use rather than at every start of the
// program; the functions its callers need are looked up by name, and every
// one of them must be there.
class LateLibrary
{
public:
    // `what` names the library in the message when it cannot be loaded.
    LateLibrary(const char* soname, const char* what) : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            std::fprintf(stderr, "kavuro: cannot load %s: %s\n", what, ::dlerror());
        m_complete = m_handle != nullptr;
    }

    template <typename F> void resolve(const char* name, F& function)
    {
        function = m_handle ? reinterpret_cast<F>(::dlsym(m_handle, name)) : nullptr;
        m_complete = m_complete && function;
    }

    // The library loaded and every function looked up was found.
    bool complete() const { return m_complete; }

private:
    void* m_handle;
    bool m_complete;
};

} // namespace kavuro
