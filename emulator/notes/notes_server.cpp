// "Lotus.NotesSession" in the class registry, and NotesStore: direct
// access to the data file for tests, tools and demos.
#include <cstdlib>
#include <filesystem>

#include "dispatch_object.h"

namespace notesemu {

const CLSID CLSID_NotesSession = {0x29131539, 0x2EED, 0x1069, {0xBF, 0x5D, 0x00, 0xDD, 0x01, 0x1E, 0x00, 0x00}};

void RegisterNotesServer() {
  suite::com::RegisterClass("Lotus.NotesSession", CLSID_NotesSession, [](REFIID riid, void** object) {
    DispatchObject* session = NewSession();
    const HRESULT hr = session->QueryInterface(riid, object);
    session->Release();
    return hr;
  });
}

void UnregisterNotesServer() { suite::com::UnregisterClass("Lotus.NotesSession"); }

std::string NotesStore::DefaultPath() {
  if (const char* path = std::getenv("SUITE_NOTES_DATA"); path && *path) return path;
  std::filesystem::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) base = data;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".local/share";
  else base = std::filesystem::temp_directory_path();
  base /= "suite";
  std::error_code ignored;
  std::filesystem::create_directories(base, ignored);
  return (base / "notes.db").string();
}

struct NotesStore::Impl {
  std::shared_ptr<Backend> backend;
};

NotesStore::NotesStore(const std::string& path) : impl_(new Impl{Backend::Open(path)}) {}
NotesStore::~NotesStore() { delete impl_; }

std::string NotesStore::AddDocument(Database db, const Items& items, const std::vector<std::string>& folders) {
  DocumentData data;
  data.unid = Backend::NewUnid();
  data.db = static_cast<int>(db);
  for (const auto& [name, value] : items) data.items[name] = value;
  impl_->backend->Save(data);
  for (const std::string& folder : folders) impl_->backend->AddToFolder(data, folder);
  return data.unid;
}

bool NotesStore::UpdateDocument(const std::string& unid, const Items& items) {
  auto data = impl_->backend->Load(unid);
  if (!data) return false;
  for (const auto& [name, value] : items) {
    const auto it = data->items.find(name);
    if (it != data->items.end()) it->second = value;
    else data->items.emplace(name, value);
  }
  impl_->backend->Save(*data);
  return true;
}

bool NotesStore::DeleteDocument(const std::string& unid) { return impl_->backend->Remove(unid); }
bool NotesStore::Exists(const std::string& unid) { return impl_->backend->Load(unid).has_value(); }

std::optional<Value> NotesStore::GetItem(const std::string& unid, const std::string& name) {
  auto data = impl_->backend->Load(unid);
  if (!data) return std::nullopt;
  const auto it = data->items.find(name);
  if (it == data->items.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> NotesStore::ItemNames(const std::string& unid) {
  std::vector<std::string> names;
  if (auto data = impl_->backend->Load(unid))
    for (const auto& [name, value] : data->items) names.push_back(name);
  return names;
}

std::optional<double> NotesStore::LastModified(const std::string& unid) {
  auto data = impl_->backend->Load(unid);
  if (!data) return std::nullopt;
  return data->modified;
}

std::vector<std::string> NotesStore::View(Database db, const std::string& view) {
  return impl_->backend->List(db, view);
}

}  // namespace notesemu
