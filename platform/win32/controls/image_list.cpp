// Image lists: a table of HIMAGELIST handles, each a list of images of one
// size taken from icons and bitmap strips of module resources.
#include <unordered_map>

#include "control_state.h"
#include "suite/resources.h"

namespace suite::controls {
namespace {

struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<ImageRef> images;
};

struct Lists {
  std::mutex lock;
  std::unordered_map<HIMAGELIST, ImageList> lists;
  uintptr_t next = 0x00A10000;
};

Lists& All() {
  static Lists lists;
  return lists;
}

// Lock held.
ImageList* Find(HIMAGELIST handle) {
  auto it = All().lists.find(handle);
  return it == All().lists.end() ? nullptr : &it->second;
}

ImageRef RefOf(const res::ImageResource& image, int index, int count, int cx, int cy) {
  return ImageRef{image.description, image.id, index, count, cx, cy};
}

}  // namespace

std::vector<ImageRef> ImagesOf(HIMAGELIST list) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  return l ? l->images : std::vector<ImageRef>{};
}

std::optional<ImageRef> ImageAt(HIMAGELIST list, int index) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return std::nullopt;
  return l->images[static_cast<size_t>(index)];
}

std::optional<ImageRef> ImageOfHandle(const void* handle) {
  const res::ImageResource* image = handle ? res::ImageOf(handle) : nullptr;
  if (!image) return std::nullopt;
  return RefOf(*image, 0, 1, image->width, image->height);
}

}  // namespace suite::controls

using namespace suite::controls;

extern "C" {

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  Lists& all = All();
  std::lock_guard<std::mutex> guard(all.lock);
  auto handle = reinterpret_cast<HIMAGELIST>(all.next);
  all.next += 4;
  all.lists[handle] = ImageList{cx, cy, flags, CLR_NONE, {}};
  return handle;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard<std::mutex> guard(All().lock);
  return All().lists.erase(list) ? TRUE : FALSE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST list) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l) return FALSE;
  l->images.resize(count, ImageRef{"blank", 0, 0, 1, l->cx, l->cy});
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  const suite::res::ImageResource* bitmap = image ? suite::res::ImageOf(image) : nullptr;
  if (!bitmap) return -1;
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l) return -1;
  // A strip holds `count` images of the resource's size, cut here into
  // images of the list's width.
  const int total = bitmap->width * bitmap->count / l->cx;
  if (total <= 0) return -1;
  const int first = static_cast<int>(l->images.size());
  for (int i = 0; i < total; ++i)
    l->images.push_back(ImageRef{bitmap->description, bitmap->id, i, total, l->cx, l->cy});
  return first;
}

int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF) { return ImageList_Add(list, image, nullptr); }

int WINAPI ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  const suite::res::ImageResource* image = icon ? suite::res::ImageOf(icon) : nullptr;
  if (!image) return -1;
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l || index < -1 || index >= static_cast<int>(l->images.size())) return -1;
  ImageRef ref{image->description, image->id, 0, 1, l->cx, l->cy};
  if (index == -1) {
    l->images.push_back(std::move(ref));
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[static_cast<size_t>(index)] = std::move(ref);
  return index;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST list, int index) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l) return FALSE;
  if (index == -1) {
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  std::lock_guard<std::mutex> guard(All().lock);
  ImageList* l = Find(list);
  if (!l) return CLR_NONE;
  const COLORREF old = l->background;
  l->background = color;
  return old;
}

HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF mask, UINT type,
                                       UINT flags) {
  if (type != IMAGE_BITMAP) return nullptr;
  auto bitmap = static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, flags));
  const suite::res::ImageResource* image = bitmap ? suite::res::ImageOf(bitmap) : nullptr;
  if (!image) return nullptr;
  if (cx <= 0) cx = image->width;
  HIMAGELIST list = ImageList_Create(cx, image->height, ILC_COLOR | (mask != CLR_NONE ? ILC_MASK : 0), 0, grow);
  if (ImageList_Add(list, bitmap, nullptr) < 0) {
    ImageList_Destroy(list);
    return nullptr;
  }
  return list;
}

}  // extern "C"
