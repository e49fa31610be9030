// Store short names and the served stores.
#include "osif_constants.h"

namespace osif {

const char* StoreShortName(tOSIF_STOREID store) {
  static const char* const kNames[] = {"pb", "cal", "note", "msg-in", "msg-sent", "msg-out"};
  return store < kStoreCount ? kNames[store] : "unknown";
}

bool IsServedStore(tOSIF_STOREID store) {
  return store == OSIF_STORE_PB || store == OSIF_STORE_CAL || store == OSIF_STORE_MSG_IN ||
         store == OSIF_STORE_MSG_SENT || store == OSIF_STORE_MSG_OUT;
}

}  // namespace osif
