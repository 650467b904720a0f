#include "AllScreens.h"

#include "CardImportScreens.h"
#include "CardHolderScreens.h"
#include "MailScreens.h"
#include "MasterDataScreens.h"
#include "RecordsScreens.h"
#include "ReportScreens.h"
#include "ScreenRegistry.h"
#include "ShellScreens.h"
#include "TillScreens.h"
#include "VoidReceiptPrint.h"

namespace kavuro {

void registerAllScreens(ScreenRegistry& registry)
{
    registerShellScreens(registry);
    registerTillScreens(registry);
    registerCardHolderScreens(registry);
    registerMasterDataScreens(registry);
    registerReportScreens(registry);
    // Voids are offered on the records screen; their receipts print as the tills print theirs.
    registerRecordsScreens(registry, printVoidReceipt);
    registerMailScreens(registry);
    registerCardImportScreens(registry);
}

} // namespace kavuro
