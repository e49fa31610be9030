// CImageList: owning an image list handle, and finding the object of a
// handle.
#include <map>
#include <memory>
#include <mutex>

#include "afxcmn.h"

namespace {

struct Permanent {
  std::mutex lock;
  std::map<HIMAGELIST, CImageList*> objects;
};

Permanent& Objects() {
  static Permanent permanent;
  return permanent;
}

void Remember(HIMAGELIST list, CImageList* object) {
  Permanent& p = Objects();
  std::lock_guard<std::mutex> guard(p.lock);
  if (object)
    p.objects[list] = object;
  else
    p.objects.erase(list);
}

// Temporary objects of this thread, dropped once their list is gone.
std::map<HIMAGELIST, std::unique_ptr<CImageList>>& Temporaries() {
  thread_local std::map<HIMAGELIST, std::unique_ptr<CImageList>> map;
  return map;
}

}  // namespace

CImageList::~CImageList() {
  if (temporary_) return;
  DeleteImageList();
}

CImageList* CImageList::FromHandle(HIMAGELIST list) {
  if (!list) return nullptr;
  {
    Permanent& p = Objects();
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.objects.find(list);
    if (it != p.objects.end()) return it->second;
  }
  auto& map = Temporaries();
  std::erase_if(map, [](const auto& entry) {
    int cx, cy;
    return !ImageList_GetIconSize(entry.first, &cx, &cy);  // destroyed meanwhile
  });
  auto& slot = map[list];
  if (!slot) {
    slot = std::make_unique<CImageList>();
    slot->m_hImageList = list;
    slot->temporary_ = true;
  }
  return slot.get();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  // The current resource module first, then the program's.
  for (HINSTANCE module : {AfxGetResourceHandle(), AfxGetInstanceHandle()})
    if (HIMAGELIST list = ImageList_LoadImageA(module, MAKEINTRESOURCEA(bitmapId), cx, grow, mask, IMAGE_BITMAP, 0))
      return Attach(list);
  return FALSE;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list) return FALSE;
  DeleteImageList();
  m_hImageList = list;
  if (!temporary_) Remember(list, this);
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  if (list && !temporary_) Remember(list, nullptr);
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  if (!temporary_) Remember(m_hImageList, nullptr);
  const BOOL done = ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return done;
}
