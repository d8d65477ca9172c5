// LV2's binary interface as this module uses it: the format's own header (Debian's lv2-dev),
// with the layout the module relies on pinned here, so that a header of another shape fails the
// build instead of a host.
#pragma once

#include <lv2/core/lv2.h>
#include <stddef.h>

// The record a host gets from lv2_descriptor: the plug-in's URI and its seven entry points, in
// this order. Hosts call through the pointers at these offsets.
static_assert(sizeof(LV2_Descriptor) == 8 * sizeof(void*), "LV2_Descriptor: URI and seven functions");
static_assert(offsetof(LV2_Descriptor, URI) == 0);
static_assert(offsetof(LV2_Descriptor, instantiate) == 1 * sizeof(void*));
static_assert(offsetof(LV2_Descriptor, connect_port) == 2 * sizeof(void*));
static_assert(offsetof(LV2_Descriptor, activate) == 3 * sizeof(void*));
static_assert(offsetof(LV2_Descriptor, run) == 4 * sizeof(void*));
static_assert(offsetof(LV2_Descriptor, deactivate) == 5 * sizeof(void*));
static_assert(offsetof(LV2_Descriptor, cleanup) == 6 * sizeof(void*));
static_assert(offsetof(LV2_Descriptor, extension_data) == 7 * sizeof(void*));

// One entry of the null-terminated feature list a host passes to instantiate.
static_assert(sizeof(LV2_Feature) == 2 * sizeof(void*));
static_assert(offsetof(LV2_Feature, data) == sizeof(void*));
