/*
 * Builds each library's function table once, on the first call of its accessor, from a library
 * loaded by name at run time.
 */
#include "SheetLibraries.h"

#include "LateLibrary.h"

namespace kavuro {

const CsvLibrary& csvLibrary()
{
    // A function-local static built by a lambda: the load and lookups run only on the first call,
    // even with several threads, and a library that failed to load is not tried again in this
    // process.
    static const CsvLibrary lib = [] {
        CsvLibrary c;
        LateLibrary library("libcsv.so.3", "libcsv");
        library.resolve("csv_init", c.init);
        library.resolve("csv_parse", c.parse);
        library.resolve("csv_fini", c.fini);
        library.resolve("csv_free", c.free);
        library.resolve("csv_error", c.error);
        library.resolve("csv_set_delim", c.setDelim);
        library.resolve("csv_strerror", c.strerror);
        // A function that was not found stays null, so loaded is what tells whether the whole
        // table can be called.
        c.loaded = library.complete();
        return c;
    }();
    return lib;
}

const FreexlLibrary& freexlLibrary()
{
    static const FreexlLibrary lib = [] {
        FreexlLibrary f;
        LateLibrary library("libfreexl.so.1", "libfreexl");
        library.resolve("freexl_open", f.open);
        library.resolve("freexl_get_info", f.getInfo);
        library.resolve("freexl_select_active_worksheet", f.selectWorksheet);
        library.resolve("freexl_worksheet_dimensions", f.dimensions);
        library.resolve("freexl_get_cell_value", f.cellValue);
        library.resolve("freexl_close", f.close);
        f.loaded = library.complete();
        return f;
    }();
    return lib;
}

const ZipLibrary& zipLibrary()
{
    static const ZipLibrary lib = [] {
        ZipLibrary z;
        LateLibrary library("libzip.so.4", "libzip");
        library.resolve("zip_open", z.open);
        library.resolve("zip_fopen", z.fopen);
        library.resolve("zip_fread", z.fread);
        library.resolve("zip_fclose", z.fclose);
        library.resolve("zip_discard", z.discard);
        z.loaded = library.complete();
        return z;
    }();
    return lib;
}

} // namespace kavuro
