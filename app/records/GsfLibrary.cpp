// libgsf and the GLib, XML and compression libraries it brings are loaded
// when the first spreadsheet is written rather than at every start of the
// program, on the way to the log-in window. The functions the writer calls
// are defined here and forward to the library once it is loaded.

#include "LateLibrary.h"

#include <cstdio>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>

namespace {

struct Gsf
{
    decltype(&::gsf_output_stdio_new_FILE) outputStdioNewFile = nullptr;
    decltype(&::gsf_outfile_msole_new) outfileMsoleNew = nullptr;
    decltype(&::gsf_outfile_new_child) outfileNewChild = nullptr;
    decltype(&::gsf_output_write) outputWrite = nullptr;
    decltype(&::gsf_output_close) outputClose = nullptr;
    decltype(&::gsf_output_is_closed) outputIsClosed = nullptr;
    decltype(&::gsf_output_get_type) outputGetType = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_type_check_instance_cast) checkInstanceCast = nullptr;
    bool loaded = false;
};

const Gsf& gsf()
{
    static const Gsf lib = [] {
        Gsf g;
        kavuro::LateLibrary library("libgsf-1.so.114", "libgsf");
        library.resolve("gsf_output_stdio_new_FILE", g.outputStdioNewFile);
        library.resolve("gsf_outfile_msole_new", g.outfileMsoleNew);
        library.resolve("gsf_outfile_new_child", g.outfileNewChild);
        library.resolve("gsf_output_write", g.outputWrite);
        library.resolve("gsf_output_close", g.outputClose);
        library.resolve("gsf_output_is_closed", g.outputIsClosed);
        library.resolve("gsf_output_get_type", g.outputGetType);
        // GObject comes with the library.
        library.resolve("g_object_unref", g.objectUnref);
        library.resolve("g_type_check_instance_cast", g.checkInstanceCast);
        g.loaded = library.complete();
        return g;
    }();
    return lib;
}

} // namespace

extern "C" {

// Without the library nothing is written: the writer reports the failure.
GsfOutput* gsf_output_stdio_new_FILE(char const* filename, FILE* file, gboolean keep_open)
{
    return gsf().loaded ? gsf().outputStdioNewFile(filename, file, keep_open) : nullptr;
}

GsfOutfile* gsf_outfile_msole_new(GsfOutput* sink)
{
    return gsf().outfileMsoleNew(sink);
}

GsfOutput* gsf_outfile_new_child(GsfOutfile* outfile, char const* name, gboolean is_dir)
{
    return gsf().outfileNewChild(outfile, name, is_dir);
}

gboolean gsf_output_write(GsfOutput* output, size_t num_bytes, guint8 const* data)
{
    return gsf().outputWrite(output, num_bytes, data);
}

gboolean gsf_output_close(GsfOutput* output)
{
    return gsf().outputClose(output);
}

gboolean gsf_output_is_closed(GsfOutput const* output)
{
    return gsf().outputIsClosed(output);
}

GType gsf_output_get_type(void)
{
    return gsf().outputGetType();
}

void g_object_unref(gpointer object)
{
    gsf().objectUnref(object);
}

GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType iface_type)
{
    return gsf().checkInstanceCast(instance, iface_type);
}

} // extern "C"
