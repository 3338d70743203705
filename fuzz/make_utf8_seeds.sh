#!/bin/sh
# Makes a small seed corpus for Utf8DecodeFuzz: names as other systems and
# old tools leave them (Latin-1, code page 1252), the ill-formed forms
# (stray continuation bytes, lead bytes cut short at the end, overlong
# forms, encoded surrogates, values above U+10FFFF, the bytes that never
# occur), zero bytes inside, and well-formed text of one to four bytes a
# character, short and as long as a path.
# Usage: fuzz/make_utf8_seeds.sh [output folder]   (default: build/fuzz-corpus/utf8)
set -eu
here=$(dirname "$0")
out=${1:-$here/../build/fuzz-corpus/utf8}
mkdir -p "$out"

# seed NAME FORMAT: the bytes printf writes for FORMAT (octal escapes).
seed() { printf "$2" > "$out/$1"; }

: > "$out/empty"
seed ascii 'Night Song.wav'
seed japanese '\345\244\234\343\201\256\346\255\214.wav'
seed four_bytes '\360\237\216\265 caf\303\251 \364\217\277\277.flac'
seed stray_continuation 'a\200bcdefghijklmnopqrstuvwxyz.wav'
seed c0_before_letter 'Don\300t Stop Me Now.wav'
seed cp1252_quote 'Don\222t Stop.wav'
seed latin1 'caf\351.wav'
seed lead_at_end 'song\346'
seed cut_four_bytes 'song\360\237\216'
seed overlong_nul 'a\300\200z'
seed overlong_slash '/home\300\257..'
seed surrogates '\355\240\275\355\270\200.wav'
seed above_max '\364\220\200\200.wav'
seed never_bytes '\365\370\373\374\375\376\377.wav'
seed zero_inside 'ab\351\000\200z'
seed zero_then_utf8 'ok\000\303\251'
seed path_list '/usr/bin:bin::/home/jos\303\251/bin:/opt/caf\351/bin'
# Text whose mended form has more characters than its bytes count, ending
# in "y": replacing "y" by it steps over what it inserted by its own count.
seed more_mended_characters '\300\200\200\200y'

# 300 stray bytes (each becomes three), and a path of 4,095 bytes with a
# code page 1252 byte now and then.
i=0
strays=''
while [ $i -lt 300 ]; do strays="$strays\\200"; i=$((i + 1)); done
seed strays "$strays"
i=0
path=''
while [ $i -lt 4095 ]; do
    if [ $((i % 64)) -eq 0 ]; then path="$path/"
    elif [ $((i % 7)) -eq 3 ]; then path="$path\\222"
    else path="${path}a"; fi
    i=$((i + 1))
done
seed long_path "$path"

ls "$out" | wc -l | xargs echo "seeds in $out:"
