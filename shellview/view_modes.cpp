// List-view modes and the shell's folder view modes.  Every mode without
// a match of its own is the tile view.
#include <commctrl.h>
#include <shobjidl.h>

#include "Tirrel.h"

#define TIRREL_EXPORT extern "C" __attribute__((visibility("default")))

TIRREL_EXPORT int LVtoFVM(int view) {
  switch (view) {
    case LV_VIEW_ICON: return FVM_ICON;
    case LV_VIEW_DETAILS: return FVM_DETAILS;
    case LV_VIEW_SMALLICON: return FVM_SMALLICON;
    case LV_VIEW_LIST: return FVM_LIST;
    default: return FVM_TILE;
  }
}

TIRREL_EXPORT int FVMtoLV(int folderViewMode) {
  switch (folderViewMode) {
    case FVM_ICON: return LV_VIEW_ICON;
    case FVM_DETAILS: return LV_VIEW_DETAILS;
    case FVM_SMALLICON: return LV_VIEW_SMALLICON;
    case FVM_LIST: return LV_VIEW_LIST;
    default: return LV_VIEW_TILE;
  }
}
