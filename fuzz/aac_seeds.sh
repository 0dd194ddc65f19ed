# Short ADTS streams of each object type, as the first inputs of the AAC fuzzer.
tone=aevalsrc='0.4*sin(2*PI*440*t)+0.2*sin(2*PI*3000*t)|0.3*sin(2*PI*660*t)':s=22050:d=0.4
ffmpeg -v error -f lavfi -i "$tone" -c:a aac -b:a 48k -f adts lc.aac
ffmpeg -v error -f lavfi -i "$tone" -ac 1 -c:a aac -b:a 24k -f adts mono.aac
ffmpeg -v error -f lavfi -i "$tone" -c:a aac -profile:a aac_main -aac_pred 1 -b:a 48k -f adts main.aac
ffmpeg -v error -f lavfi -i "$tone" -c:a aac -strict -2 -profile:a aac_ltp -b:a 48k -f adts ltp.aac
