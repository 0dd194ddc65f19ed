// One exported function under two names.
#pragma once

/// Defines the export `name` as a second name of the export `target`, which has the same type and is defined
/// earlier in the same file: both names then lead to one function at one address, in the shared object and in the
/// DLL alike.
#define KOLAC_SECOND_NAME(name, target) extern "C" decltype(target)(name) __attribute__((alias(#target)))
