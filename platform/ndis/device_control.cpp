// Requests to another driver: device objects opened by name, internal
// device-control requests over one shared system buffer, completion; the
// Windows 98/ME virtual-device call; the WDM version query.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "suite/ndis_host.h"

struct _DEVICE_OBJECT {
  PDRIVER_DISPATCH dispatch;
  void* context;
};

struct _FILE_OBJECT {
  std::shared_ptr<DEVICE_OBJECT> device;
};

struct _VMMDDB {
  PVXD_CONTROL_PROC control;
  void* context;
};

namespace suite::ndis {
namespace {

std::mutex g_lock;
bool g_wdm = true;

std::map<std::u16string, std::shared_ptr<DEVICE_OBJECT>>& Devices() {
  static std::map<std::u16string, std::shared_ptr<DEVICE_OBJECT>> devices;
  return devices;
}
std::map<std::string, std::shared_ptr<_VMMDDB>>& Vxds() {
  static std::map<std::string, std::shared_ptr<_VMMDDB>> vxds;
  return vxds;
}
// File objects handed out, so that dereferencing finds its own.
std::map<PFILE_OBJECT, std::unique_ptr<FILE_OBJECT>>& Files() {
  static std::map<PFILE_OBJECT, std::unique_ptr<FILE_OBJECT>> files;
  return files;
}

}  // namespace

void SetWdmAvailable(bool available) { g_wdm = available; }

DeviceRegistration::DeviceRegistration(std::u16string name, PDRIVER_DISPATCH dispatch, void* context)
    : name_(std::move(name)) {
  std::lock_guard<std::mutex> lock(g_lock);
  Devices()[name_] = std::make_shared<DEVICE_OBJECT>(DEVICE_OBJECT{dispatch, context});
}

DeviceRegistration::~DeviceRegistration() {
  std::lock_guard<std::mutex> lock(g_lock);
  Devices().erase(name_);
}

void* DeviceContext(PDEVICE_OBJECT device) { return device->context; }

VxdRegistration::VxdRegistration(std::string name, PVXD_CONTROL_PROC control, void* context) : name_(std::move(name)) {
  std::lock_guard<std::mutex> lock(g_lock);
  Vxds()[name_] = std::make_shared<_VMMDDB>(_VMMDDB{control, context});
}

VxdRegistration::~VxdRegistration() {
  std::lock_guard<std::mutex> lock(g_lock);
  Vxds().erase(name_);
}

}  // namespace suite::ndis

using namespace suite::ndis;

extern "C" {

BOOLEAN IoIsWdmVersionAvailable(UCHAR MajorVersion, UCHAR MinorVersion) {
  // Windows 98/ME offer WDM 1.00 (98) and 1.05 (ME); 2000 and later 1.10+.
  if (MajorVersion < 1 || (MajorVersion == 1 && MinorVersion <= 0x05)) return TRUE;
  return g_wdm;
}

NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING ObjectName, ACCESS_MASK, PFILE_OBJECT* FileObject,
                                  PDEVICE_OBJECT* DeviceObject) {
  const std::u16string name(ObjectName->Buffer, ObjectName->Length / sizeof(WCHAR));
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Devices().find(name);
  if (it == Devices().end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  auto file = std::make_unique<FILE_OBJECT>(FILE_OBJECT{it->second});
  *FileObject = file.get();
  *DeviceObject = it->second.get();
  Files()[file.get()] = std::move(file);
  return STATUS_SUCCESS;
}

void ObDereferenceObject(PVOID Object) {
  std::lock_guard<std::mutex> lock(g_lock);
  Files().erase(static_cast<PFILE_OBJECT>(Object));
}

void KeInitializeEvent(PKEVENT Event, EVENT_TYPE, BOOLEAN State) { Event->Signaled = State ? 1 : 0; }

PIRP IoBuildDeviceIoControlRequest(ULONG IoControlCode, PDEVICE_OBJECT, PVOID InputBuffer, ULONG InputBufferLength,
                                   PVOID OutputBuffer, ULONG OutputBufferLength, BOOLEAN, PKEVENT Event,
                                   PIO_STATUS_BLOCK IoStatusBlock) {
  auto irp = std::make_unique<IRP>();
  irp->AssociatedIrp.SystemBuffer = InputBuffer ? InputBuffer : OutputBuffer;
  irp->UserBuffer = OutputBuffer;
  irp->UserIosb = IoStatusBlock;
  irp->UserEvent = Event;
  irp->IoStatus = {STATUS_SUCCESS, 0};
  irp->Stack.MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  irp->Stack.DeviceIoControl = {OutputBufferLength, InputBufferLength, IoControlCode};
  return irp.release();
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) { return DeviceObject->dispatch(DeviceObject, Irp); }

void IoCompleteRequest(PIRP Irp, CCHAR) {
  const std::unique_ptr<IRP> irp(Irp);
  if (NT_SUCCESS(irp->IoStatus.Status) && irp->UserBuffer && irp->UserBuffer != irp->AssociatedIrp.SystemBuffer) {
    const size_t n = std::min<size_t>(irp->IoStatus.Information, irp->Stack.DeviceIoControl.OutputBufferLength);
    std::memmove(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n);
  }
  if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
  if (irp->UserEvent) irp->UserEvent->Signaled = 1;
}

PVMMDDB Get_DDB(WORD, const char* Name) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Vxds().find(std::string(Name, strnlen(Name, 8)));
  return it == Vxds().end() ? nullptr : it->second.get();
}

DWORD Directed_Sys_Control(PVMMDDB Ddb, DWORD Message, PDIOCPARAMETERS Params) {
  if (!Ddb) return 1;
  return Ddb->control(Ddb->context, Message, Params);
}

}  // extern "C"
