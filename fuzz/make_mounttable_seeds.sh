#!/bin/sh
# Makes a small seed corpus for MountTableFuzz: mount tables laid out as the
# kernel writes "/proc/self/mountinfo" (optional fields, escaped paths, a
# bind mount and a mount stacked on the same folder) and damaged ones (lines
# cut short, no separator, ids that are no numbers, relative paths, escapes
# that are not octal, no line break at the end).
# Usage: fuzz/make_mounttable_seeds.sh [output folder]   (default: build/fuzz-corpus/mounttable)
set -eu
out=${1:-$(dirname "$0")/../build/fuzz-corpus/mounttable}
mkdir -p "$out"

cat > "$out/desktop.txt" <<'TABLE'
22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro
23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw
24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw
25 22 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8119200k,mode=755
61 22 8:17 / /media/user/USB\040STICK rw,nosuid,nodev,relatime shared:33 master:1 - vfat /dev/sdb1 rw,uid=1000
62 22 11:0 / /media/user/Audio\040CD ro,nosuid,nodev,relatime shared:34 - udf /dev/sr0 ro
TABLE
cat > "$out/escapes.txt" <<'TABLE'
70 22 8:33 / /mnt/tab\011and\012line rw - ext4 /dev/sdc1 rw
71 22 8:34 / /mnt/back\134slash rw - ext4 /dev/sdc2 rw
72 22 8:35 / /mnt/not\08octal\7 rw - ext4 /dev/sdc3 rw
73 22 8:36 / /mnt/caf\303\251 rw - vfat /dev/sdc4 rw
TABLE
# The same folder twice (stacked), and a bind mount of a sub-folder.
cat > "$out/stacked_bind.txt" <<'TABLE'
80 22 0:40 / /mnt/data rw - tmpfs tmpfs rw
81 80 0:41 / /mnt/data rw - tmpfs tmpfs rw
82 22 8:2 /home/user/music /mnt/music rw shared:1 - ext4 /dev/sda2 rw
TABLE
cat > "$out/damaged.txt" <<'TABLE'
90 22 8:2 / /cut rw
91 22 8:2 / /no-separator rw shared:1 ext4 /dev/sda2 rw
x9 22 8:2 / /not-a-number rw - ext4 /dev/sda2 rw
1234567890 22 8:2 / /too-long rw - ext4 /dev/sda2 rw
-5 22 8:2 / /negative rw - ext4 /dev/sda2 rw
93 22 8:2 / relative rw - ext4 /dev/sda2 rw
94 22 8:2 / /empty-type rw -

95	22	8:2	/	/tabs	rw	-	ext4	/dev/sda2	rw
TABLE
printf '96 22 8:2 / /no-line-break rw - ext4 /dev/sda2 rw' > "$out/no_line_break.txt"
printf '97 22 8:2 / /carriage\r\n98 22 8:2 / /end rw - ext4 /dev/sda2 rw\r\n' > "$out/crlf.txt"

ls "$out" | wc -l | xargs echo "seeds in $out:"
