# Short streams of every kind the decoder meets: MPEG-1 and MPEG-2, mono and joint stereo, CRC, free format, an
# Info frame with a LAME tag, tags after the last frame.
ffmpeg -loglevel quiet -f lavfi -i "anoisesrc=d=0.2:a=0.3" -f lavfi -i "sine=f=440:d=0.2" \
    -filter_complex "[0][1]amerge=inputs=2" -ar 44100 music.wav
lame --quiet -t -m j -b 128 music.wav joint.mp3
lame --quiet -t -m m -b 64 -p music.wav mono-crc.mp3
lame --quiet -t --resample 22.05 -m j -b 48 music.wav low-rate.mp3
lame --quiet -t --freeformat -b 400 music.wav free-format.mp3
lame --quiet -t -V 0 music.wav short-blocks.mp3
lame --quiet -V 2 --tt title --id3v1-only music.wav gapless-tagged.mp3
rm music.wav
