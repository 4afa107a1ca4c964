/// @file
/// JnBasic.h - basic types shared by the foundation layer and the engine.
#ifndef JN_BASIC_H
#define JN_BASIC_H

typedef char JnBool;  ///< The boolean type: one byte; any nonzero value is true.

#endif
