// Module resources: string tables, dialog templates, menus, toolbars,
// icons, bitmaps, clips and raw data (HTML pages), looked up by numeric
// identifier (or by name for raw data) in a module.
//
// Each module's resources are written in a resource script (`*.rc`, close
// to the Windows one; see platform/win32/rc/README.md), checked and
// compiled into the module's data by `suite-rc`, and registered when the
// module loads.  The class library builds its windows from these templates;
// the Windows functions (LoadStringA, FindResourceA, LoadIconA ...) read
// them too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "windef.h"

namespace suite::res {

struct DialogItem {
  std::string className;  // "Button", "Static", "Edit", "ComboBox", "SysListView32" ...
  std::string text;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string fontName;
  int fontSize = 0;
  int menu = 0;
  std::vector<DialogItem> items;
};

struct MenuItem {
  std::string text;  // with its '&' and "\t" accelerator text, as written
  UINT id = 0;
  bool separator = false;
  bool grayed = false;
  bool checked = false;
  bool isDefault = false;
  std::vector<MenuItem> popup;  // a submenu when not empty or `isPopup`
  bool isPopup = false;
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> items;
};

struct ToolbarTemplate {
  int id = 0;
  int buttonWidth = 0, buttonHeight = 0;
  std::vector<UINT> buttons;  // 0 is a separator
};

enum class ImageKind { icon, bitmap, cursor };

// Icons, bitmaps and image strips.  Their pixels are ours to choose; what
// the suite relies on is the identifier, the size and the image count.
struct ImageResource {
  ImageKind kind = ImageKind::icon;
  int id = 0;
  std::string description;  // what the image shows, for renderers and tests
  int width = 0, height = 0;
  int count = 1;  // images in a strip
  std::vector<uint8_t> data;  // the image file, when the script names one
};

struct ClipResource {
  int id = 0;
  std::string description;
  int frames = 0;
};

// Raw resources found with FindResourceA: HTML pages, RCDATA, clips' data.
struct RawResource {
  std::string type;  // upper case: "HTML", "RCDATA", "AVI" ...
  std::string name;  // "#<number>" for numeric identifiers
  std::vector<uint8_t> data;
};

struct ModuleResources {
  std::map<UINT, std::string> strings;
  std::map<int, DialogTemplate> dialogs;
  std::map<int, MenuTemplate> menus;
  std::map<int, ToolbarTemplate> toolbars;
  std::map<std::pair<ImageKind, int>, ImageResource> images;
  std::map<int, ClipResource> clips;
  std::vector<RawResource> raw;

  const std::string* String(UINT id) const;
  const DialogTemplate* Dialog(int id) const;
  const MenuTemplate* Menu(int id) const;
  const ToolbarTemplate* Toolbar(int id) const;
  const ImageResource* Image(ImageKind kind, int id) const;
  const ClipResource* Clip(int id) const;
  const RawResource* Raw(const std::string& type, const std::string& name) const;
};

// A file a script embeds (FILE "..."), as the compiler hands it over.
struct EmbeddedFile {
  const char* path;
  const uint8_t* data;
  size_t size;
};

// A name the script uses (#define NAME value in the script or a header it
// includes).  Window-style names (WS_CHILD, BS_PUSHBUTTON ...) are known
// without being listed.
struct Symbol {
  const char* name;
  long value;
};

// Parses a script.  Throws std::runtime_error with "line N: ..." on an
// error.
ModuleResources ParseScript(std::string_view script, std::span<const EmbeddedFile> files = {},
                            std::span<const Symbol> symbols = {});

// Registers the resources of the module that holds `anchor` (an address in
// the module's own data).  Called by the code suite-rc generates.
void RegisterModule(const void* anchor, const char* script, std::span<const EmbeddedFile> files,
                    std::span<const Symbol> symbols);
void UnregisterModule(const void* anchor);

// The resources of a module (null module: the program); null when the
// module has none.
const ModuleResources* Of(HMODULE module);

// What an HICON or HBITMAP from LoadIconA/LoadImageA stands for.
const ImageResource* ImageOf(const void* handle);

}  // namespace suite::res
