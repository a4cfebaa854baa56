#!/bin/sh
# Checks, in a real terminal, that an interactive session shows the progress
# bar of a long search with its share done and the time left, that the bar
# is gone once the search is over, and that Ctrl-C stops a search and clears
# the bar. Runs R under tmux, reads the screen
# while the search runs and after it, and exits 0 when both look right.
#   tests/terminal/progress-bar.sh [library folder with zelvora installed]
# make terminal-check runs it; it needs tmux.
set -eu
lib=${1:-$(pwd)/build/rlib}
session=zelvora-progress-$$
screen=$(mktemp)
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -f "$screen"' EXIT

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 2; }
tmux new-session -d -s "$session" -x 120 -y 30 "R_LIBS='$lib' R --no-save --quiet"
sleep 2
# A 3D search of several seconds on 2 threads; the bar appears after 2 s.
tmux send-keys -t "$session" \
  'library(zelvora); set.seed(1); x <- matrix(rnorm(1000 * 300), 1000); y <- rbinom(1000, 1, 0.5); r <- rank_variables(x, y, tuple_size = 3, threads = 2); cat("search", "finished\n")' Enter

# The waits are generous (several minutes, half a minute for Ctrl-C), so that
# a slow or busy machine passes too.
seen_bar=no
for i in $(seq 1 600); do
  sleep 0.5
  tmux capture-pane -p -t "$session" >"$screen"
  if grep -Eq 'Searching [0-9,]+ triples .*[0-9]+% \| ETA: *[0-9]+' "$screen"; then
    seen_bar=yes
    grep -E 'Searching' "$screen" | tail -1
  fi
  grep -q '^search finished' "$screen" && break
done
tmux capture-pane -p -t "$session" >"$screen"
if ! grep -q '^search finished' "$screen"; then
  echo "FAIL: the search did not finish in time"; cat "$screen"; exit 1
fi
if [ "$seen_bar" != yes ]; then
  echo "FAIL: no progress bar with a percentage and a time left"; cat "$screen"; exit 1
fi
if grep -Eq 'Searching [0-9,]+ triples' "$screen"; then
  echo "FAIL: the bar stayed on the screen after the search"; cat "$screen"; exit 1
fi

# Ctrl-C during a longer search (half a minute): R's own interrupt, which an
# interactive session answers with its prompt, as for any other Ctrl-C.
tmux send-keys -t "$session" \
  'r <- rank_variables(cbind(x, x), y, tuple_size = 3, threads = 2); cat("not", "stopped\n")' Enter
sleep 3
tmux send-keys -t "$session" C-c
stopped=no
for i in $(seq 1 60); do
  sleep 0.5
  tmux capture-pane -p -t "$session" >"$screen"
  if grep -v '^ *$' "$screen" | tail -n 1 | grep -q '^> *$'; then
    stopped=yes
    break
  fi
done
if [ "$stopped" != yes ] || grep -q '^not stopped' "$screen"; then
  echo "FAIL: Ctrl-C did not stop the search"; cat "$screen"; exit 1
fi
if grep -Eq 'Searching [0-9,]+ triples' "$screen"; then
  echo "FAIL: the bar stayed on the screen after Ctrl-C"; cat "$screen"; exit 1
fi
echo "OK: the progress bar showed the share done and the time left, cleared at the end"
echo "    and after Ctrl-C, and Ctrl-C stopped the search"
