#pragma once

#include <csv.h>
#include <freexl.h>
#include <zip.h>

namespace kavuro {

// The readers of a shop's spreadsheet files (libcsv for CSV, libfreexl for
// .xls, libzip for the .xlsx and .ods containers) are loaded when the first
// file is opened for an import, not at every start of the program, and
// called through these tables. `loaded` says every function was found.
struct CsvLibrary
{
    decltype(&::csv_init) init = nullptr;
    decltype(&::csv_parse) parse = nullptr;
    decltype(&::csv_fini) fini = nullptr;
    decltype(&::csv_free) free = nullptr;
    decltype(&::csv_error) error = nullptr;
    decltype(&::csv_set_delim) setDelim = nullptr;
    decltype(&::csv_strerror) strerror = nullptr;
    bool loaded = false;
};

struct FreexlLibrary
{
    decltype(&::freexl_open) open = nullptr;
    decltype(&::freexl_get_info) getInfo = nullptr;
    decltype(&::freexl_select_active_worksheet) selectWorksheet = nullptr;
    decltype(&::freexl_worksheet_dimensions) dimensions = nullptr;
    decltype(&::freexl_get_cell_value) cellValue = nullptr;
    decltype(&::freexl_close) close = nullptr;
    bool loaded = false;
};

struct ZipLibrary
{
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_fopen) fopen = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    bool loaded = false;
};

// Each loads its library on the first call.
const CsvLibrary& csvLibrary();
const FreexlLibrary& freexlLibrary();
const ZipLibrary& zipLibrary();

} // namespace kavuro
