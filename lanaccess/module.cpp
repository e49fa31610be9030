// The driver module: what NDIS loads.  Its one export is DriverEntry
// (adapter.cpp), which the link pulls in from the core library.
