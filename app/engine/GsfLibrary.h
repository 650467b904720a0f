#pragma once

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>

namespace kavuro {

// libgsf and the GLib, XML and compression libraries it brings are loaded
// when the first spreadsheet is written rather than at every start of the
// program, on the way to the log-in window, and called through this table.
struct GsfLibrary
{
    decltype(&::gsf_output_stdio_new_FILE) outputStdioNewFile = nullptr;
    decltype(&::gsf_outfile_msole_new) outfileMsoleNew = nullptr;
    decltype(&::gsf_outfile_new_child) outfileNewChild = nullptr;
    decltype(&::gsf_output_write) outputWrite = nullptr;
    decltype(&::gsf_output_close) outputClose = nullptr;
    decltype(&::gsf_output_is_closed) outputIsClosed = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr; // GObject comes with the library
    bool loaded = false;                                // every function was found
};

// Loads the library on the first call.
const GsfLibrary& gsf();

} // namespace kavuro
