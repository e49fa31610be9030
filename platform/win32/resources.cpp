// Module resources at run time: registration by the code suite-rc
// generates, lookup by module, and the Windows resource functions.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "suite/modules.h"
#include "suite/resources.h"
#include "winbase.h"
#include "winresource.h"

namespace suite::res {
namespace {

struct Registered {
  const void* anchor;
  std::unique_ptr<ModuleResources> resources;
};

struct Registry {
  std::mutex lock;
  std::vector<Registered> modules;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

template <typename Map>
const typename Map::mapped_type* FindIn(const Map& map, const typename Map::key_type& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// Resource names: MAKEINTRESOURCE numbers, "#123", or names.
std::string NameOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string s = name;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string TypeOf(LPCSTR type) {
  if (!IS_INTRESOURCE(type)) return NameOf(type);
  switch (reinterpret_cast<ULONG_PTR>(type)) {
    case 10: return "RCDATA";
    case 23: return "HTML";
    case 24: return "MANIFEST";
    default: return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(type));
  }
}

int IdOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] == '#') return std::atoi(name + 1);
  return -1;
}

}  // namespace

const std::string* ModuleResources::String(UINT id) const { return FindIn(strings, id); }
const DialogTemplate* ModuleResources::Dialog(int id) const { return FindIn(dialogs, id); }
const MenuTemplate* ModuleResources::Menu(int id) const { return FindIn(menus, id); }
const ToolbarTemplate* ModuleResources::Toolbar(int id) const { return FindIn(toolbars, id); }
const ImageResource* ModuleResources::Image(ImageKind kind, int id) const { return FindIn(images, {kind, id}); }
const ClipResource* ModuleResources::Clip(int id) const { return FindIn(clips, id); }

const RawResource* ModuleResources::Raw(const std::string& type, const std::string& name) const {
  for (const auto& r : raw)
    if (r.type == type && r.name == name) return &r;
  return nullptr;
}

void RegisterModule(const void* anchor, const char* script, std::span<const EmbeddedFile> files,
                    std::span<const Symbol> symbols) {
  // The compiler checked the script, so a failure here means a corrupted
  // module: it then has no resources, as a module without a resource
  // section would.
  std::unique_ptr<ModuleResources> parsed;
  try {
    parsed = std::make_unique<ModuleResources>(ParseScript(script, files, symbols));
  } catch (const std::exception&) {
    return;
  }
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.modules.push_back({anchor, std::move(parsed)});
}

void UnregisterModule(const void* anchor) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  std::erase_if(r.modules, [anchor](const Registered& m) { return m.anchor == anchor; });
}

const ModuleResources* Of(HMODULE module) {
  if (!module) module = GetModuleHandleA(nullptr);
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const auto& m : r.modules)
    if (modules::FromAddress(m.anchor) == module) return m.resources.get();
  return nullptr;
}

const ImageResource* ImageOf(const void* handle) { return static_cast<const ImageResource*>(handle); }

}  // namespace suite::res

using namespace suite::res;

namespace {

const ImageResource* FindImage(HINSTANCE instance, LPCSTR name, ImageKind kind) {
  const ModuleResources* res = Of(instance);
  const int id = IdOf(name);
  const ImageResource* image = res && id >= 0 ? res->Image(kind, id) : nullptr;
  if (!image) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return image;
}

}  // namespace

extern "C" {

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  const ModuleResources* res = Of(instance);
  const std::string* s = res ? res->String(id) : nullptr;
  if (!s) {
    if (buffer && size > 0) buffer[0] = '\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (!buffer || size <= 0) return 0;
  size_t n = std::min(s->size(), static_cast<size_t>(size - 1));
  // Never end inside a UTF-8 sequence.
  if (n < s->size())
    while (n > 0 && (static_cast<unsigned char>((*s)[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, s->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  return reinterpret_cast<HICON>(const_cast<ImageResource*>(FindImage(instance, name, ImageKind::icon)));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return reinterpret_cast<HCURSOR>(const_cast<ImageResource*>(FindImage(instance, name, ImageKind::cursor)));
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  return reinterpret_cast<HBITMAP>(const_cast<ImageResource*>(FindImage(instance, name, ImageKind::bitmap)));
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const ImageKind kind = type == IMAGE_BITMAP ? ImageKind::bitmap : type == IMAGE_CURSOR ? ImageKind::cursor : ImageKind::icon;
  return const_cast<ImageResource*>(FindImage(instance, name, kind));
}

// Icons are the module's own resource records: nothing to free.
BOOL WINAPI DestroyIcon(HICON icon) { return icon != nullptr; }

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  const ModuleResources* res = Of(module);
  const RawResource* raw = res && name && type ? res->Raw(TypeOf(type), NameOf(name)) : nullptr;
  if (!raw) SetLastError(res ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
  return reinterpret_cast<HRSRC>(const_cast<RawResource*>(raw));
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) { return resource; }

LPVOID WINAPI LockResource(HGLOBAL data) {
  auto* raw = static_cast<RawResource*>(data);
  return raw ? raw->data.data() : nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  auto* raw = reinterpret_cast<RawResource*>(resource);
  return raw ? static_cast<DWORD>(raw->data.size()) : 0;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
