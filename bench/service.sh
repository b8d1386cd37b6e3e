#!/usr/bin/env bash
# The program as the group's service, measured: N applicants (100 unless
# SESSIONS says otherwise) log in at once through an sshd of this script's own
# on 127.0.0.1, as the tests' sshd is set up, and sit on the title menu; then
# each fills in a form and saves it. Prints what an idle session costs in
# memory (proportional set size, so shared pages are shared out) and CPU, for
# the program and for sshd's two processes of the session, how many sessions
# fit in a GB, and the CPU of one whole form. Needs root or the login of the
# current user by key; takes about a minute. Not part of the test command.
# The clients' terminal is TERM_OF_CLIENTS (xterm-256color unless it says
# otherwise) and COLORTERM (none unless set: COLORTERM=truecolor for 24-bit).
set -euo pipefail
cd "$(dirname "$0")/.."
sessions=${SESSIONS:-100}
idle_seconds=${IDLE_SECONDS:-10}
build=${BUILD:-build/release}
app=$(realpath "$build/tovaskel-apply")
[ -x "$app" ] || { echo "build $build first (cmake --preset release && cmake --build build/release)" >&2; exit 1; }
for tool in /usr/sbin/sshd ssh ssh-keygen; do
  command -v "$tool" >/dev/null || { echo "needs openssh-server and openssh-client" >&2; exit 1; }
done

work=$(mktemp -d)
sshd_pid=
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
  for pid in "${clients[@]:-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
clients=()

[ "$(id -u)" -eq 0 ] && mkdir -p -m 0755 /run/sshd
mkdir -m 0700 "$work/records"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/key"
cp "$work/key.pub" "$work/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
  echo $((20000 + RANDOM % 20000)))
user=$(id -un)
# The form's whole CPU is the program's, told by the shell that waits for it.
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1:$port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
PrintMotd no
PrintLastLog no
MaxStartups $((sessions + 10))
MaxSessions $((sessions + 10))
Match User $user
    ForceCommand /bin/sh -c '$app --records $work/records --log $work/log; times >$work/cpu.\$\$'
    PermitTTY yes
    AcceptEnv COLORTERM LANG
    AllowTcpForwarding no
    X11Forwarding no
EOF
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done

# Each applicant: ssh -tt with its keys from a pipe of its own.
for i in $(seq "$sessions"); do
  mkfifo "$work/in.$i"
  LANG=C.UTF-8 TERM=${TERM_OF_CLIENTS:-xterm-256color} COLORTERM=${COLORTERM:-} \
    ssh -tt -F /dev/null -o SendEnv=LANG -o SendEnv=COLORTERM -i "$work/key" -p "$port" \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o BatchMode=yes \
    "$user@127.0.0.1" <"$work/in.$i" >/dev/null 2>&1 &
  clients+=($!)
  exec {fd}>"$work/in.$i"
  fds[$i]=$fd
done

programs() { pgrep -f "^$app --records $work/records" || true; }
for _ in $(seq 600); do [ "$(programs | wc -l)" -ge "$sessions" ] && break; sleep 0.1; done
sleep 4  # every title menu is up

ticks() {  # user + system clock ticks of these processes
  local total=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    read -r -a f < <(sed 's/^.*) //' "/proc/$pid/stat")
    total=$((total + f[11] + f[12]))
  done
  echo "$total"
}
pss() {  # kB
  local total=0 pid
  for pid in "$@"; do
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
rss() {
  local total=0 pid
  for pid in "$@"; do total=$((total + $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0))); done
  echo "$total"
}
mapfile -t apps < <(programs)
# sshd's processes of each session: the program's ancestors up to the
# listening sshd (the shell of the ForceCommand is this script's instrument).
sshds=()
for pid in "${apps[@]}"; do
  p=$(awk '{print $4}' "/proc/$pid/stat")
  while [ "$p" != "$sshd_pid" ] && [ "$p" -gt 1 ]; do
    [[ "$(cat "/proc/$p/comm")" == sshd* ]] && sshds+=("$p")
    p=$(awk '{print $4}' "/proc/$p/stat")
  done
done
n=${#apps[@]}
hz=$(getconf CLK_TCK)
a0=$(ticks "${apps[@]}"); s0=$(ticks "${sshds[@]}")
sleep "$idle_seconds"
a1=$(ticks "${apps[@]}"); s1=$(ticks "${sshds[@]}")
app_pss=$(pss "${apps[@]}"); sshd_pss=$(pss "${sshds[@]}"); app_rss=$(rss "${apps[@]}")

# Then every applicant joins, gives a name and a handle, and saves.
j0=$(ticks "${apps[@]}")
for i in $(seq "$sessions"); do printf '\r' >&"${fds[$i]}"; done
sleep 2
for i in $(seq "$sessions"); do printf 'Bench Applicant %d\rbench%d\033' "$i" "$((i % 5))" >&"${fds[$i]}"; done
for _ in $(seq 600); do [ "$(programs | wc -l)" -eq 0 ] && break; sleep 0.1; done
for i in $(seq "$sessions"); do fd=${fds[$i]}; exec {fd}>&-; done

awk -v n="$n" -v hz="$hz" -v secs="$idle_seconds" -v a="$((a1 - a0))" -v s="$((s1 - s0))" \
  -v apss="$app_pss" -v spss="$sshd_pss" -v arss="$app_rss" -v nsshd="${#sshds[@]}" 'BEGIN {
  printf "sessions at once                         %d (sshd processes: %d)\n", n, nsshd
  printf "idle on the menu, program                %.2f %% of a core, PSS %.0f kB (RSS %.0f kB)\n", 100 * a / hz / secs / n, apss / n, arss / n
  printf "idle on the menu, sshd                   %.2f %% of a core, PSS %.0f kB\n", 100 * s / hz / secs / n, spss / n
  printf "sessions per GB (program + sshd, PSS)    %.0f\n", 1048576 / ((apss + spss) / n)
}'
# times: the shell's own line, then its children's (the program's) user and
# system; less what each had used on the menu when it joined, the form's own.
awk -v before="$j0" -v hz="$hz" 'FNR == 2 {
  split($1, u, /[ms]/); split($2, s, /[ms]/); user += u[1] * 60 + u[2]; sys += s[1] * 60 + s[2]; n++
} END { if (n) {
  sum = user + sys
  printf "whole session, program CPU               %.1f ms (mean of %d: start, menu, form, closing screen)\n", 1000 * sum / n, n
  printf "  of it in the kernel (writing to the pty) %.1f ms\n", 1000 * sys / n
  printf "of it the form and the closing screen    %.1f ms\n", 1000 * (sum - before / hz) / n
} }' "$work"/cpu.* 2>/dev/null
echo "records written                          $(find "$work/records" -name '*.app' | wc -l) ($(grep -c 'outcome="saved"' "$work/log") logged saved)"
