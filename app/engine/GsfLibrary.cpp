/*
 * Builds, on the first call to gsf(), one process-wide table of libgsf functions by name; the
 * static is initialized once, and the library is never closed, so its pointers stay valid for the
 * program's life.
 */
#include "GsfLibrary.h"

#include "LateLibrary.h"

namespace kavuro {

const GsfLibrary& gsf()
{
    // The library's table is the one thing shared by the whole process.
    static const GsfLibrary lib = [] {
        GsfLibrary g;
        LateLibrary library("libgsf-1.so.114", "libgsf");
        library.resolve("gsf_output_stdio_new_FILE", g.outputStdioNewFile);
        library.resolve("gsf_outfile_msole_new", g.outfileMsoleNew);
        library.resolve("gsf_outfile_new_child", g.outfileNewChild);
        library.resolve("gsf_output_write", g.outputWrite);
        library.resolve("gsf_output_close", g.outputClose);
        library.resolve("gsf_output_is_closed", g.outputIsClosed);
        // Looked up through libgsf's handle, whose search also covers the libraries it depends on.
        library.resolve("g_object_unref", g.objectUnref);
        // False if loading or any lookup failed; callers check it first.
        g.loaded = library.complete();
        return g;
    }();
    return lib;
}

} // namespace kavuro
