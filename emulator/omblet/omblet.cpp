// Omblet holds resources only (Omblet.rc); this file gives the module its
// code section and says so.
namespace omblet {
[[maybe_unused]] static const char kModule[] = "Omblet, the stack's resource library";
}  // namespace omblet
