// mp3_encode IN.wav OUT.mp3 [KBPS]: MPEG-1 Layer III from 16-bit mono or stereo PCM at 32, 44.1 or 48 kHz.
#include "mp3_encode/encoder.h"

int main(int argc, char** argv) { return examples::encoderMain(argc, argv); }
