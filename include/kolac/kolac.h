/* kolAC: primitives from which applications assemble MP3, AAC, HE-AAC and DTS codecs. */
#ifndef KOLAC_KOLAC_H
#define KOLAC_KOLAC_H

#include "kolac/aac.h"
#include "kolac/mp3.h"
#include "kolac/sbr.h"
#include "kolac/transform.h"
#include "kolac/types.h"
#include "kolac/vector.h"
#include "kolac/vlc.h"

#endif
