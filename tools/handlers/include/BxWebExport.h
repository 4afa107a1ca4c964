/// @file
/// BxWebExport.h - marks the declarations that libbxweb exports. The library
/// is built with every other symbol hidden, so a host links against its
/// public API alone.
#ifndef BX_WEB_EXPORT_H
#define BX_WEB_EXPORT_H

/// Exported from libbxweb.
#define BXWEB_API __attribute__((visibility("default")))
/// Declared in a public header, yet internal to libbxweb.
#define BXWEB_LOCAL __attribute__((visibility("hidden")))

#endif
