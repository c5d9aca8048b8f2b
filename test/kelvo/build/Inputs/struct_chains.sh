# The runs of struct-chains.test: struct_chains.sh FOLDER GENERATOR
cd "$1" || exit 1
ulimit -s 1024
gen="/usr/bin/python3 $2 10000"
echo "== build forward -O0"
$gen forward build > forward.zarn
kelvo build -O0 forward.zarn -o forward && ./forward
echo "status $?"
echo "== build reverse -O3"
$gen reverse build > reverse.zarn
kelvo build -O3 reverse.zarn -o reverse && ./reverse
echo "status $?"
echo "== file reverse"
$gen reverse file > file.zarn
kelvo file.zarn
echo "status $?"
echo "== cells forward"
$gen forward cells > cells.in
kelvo < cells.in > cells.out
status=$?
grep -o '[0-9]*$' cells.out | grep -v '^$'
echo "status $status"
echo "== end"
