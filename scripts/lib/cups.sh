# A throw-away CUPS scheduler with one PDF queue, for tests that print
# (sourced by scripts/test and by anyone who wants a real printer).
#
#   cups_start DIR [QUEUE]  starts cupsd with its own configuration, state and
#                           socket under DIR, adds a cups-pdf queue QUEUE
#                           (default KavuroPDF) and exports
#                             CUPS_SERVER              the private socket (libcups, lp, Qt)
#                             KAVURO_TEST_PRINTER      the queue's name (QUEUE-PID when
#                                                      another run is using QUEUE)
#                             KAVURO_TEST_PRINTER_OUT  the folder its PDF files land in
#   cups_stop               stops that cupsd (by PID) and removes the queue's
#                           cups-pdf configuration file.
#
# The scheduler listens only on a socket of its own, so several test runs
# and the PC's own CUPS never see each other's queues. cups-pdf reads its
# per-queue file from /etc/cups, which is why that one file lives there.

cups_start() {
  # A scheduler this shell started before, or one left on the same folder, goes
  # first: two would share the socket and the second would be the one used.
  cups_stop
  CUPS_DIR="$1"; local queue="${2:-KavuroPDF}"
  local root="$CUPS_DIR/etc" out="$CUPS_DIR/pdf"
  pkill -f "^/usr/sbin/cupsd -f -c $root/cupsd.conf" 2>/dev/null && sleep 0.5
  # Another live run owns that queue's cups-pdf file: take a name of our own.
  local taken="/etc/cups/cups-pdf-$queue.conf"
  if [ -e "$taken" ]; then
    local other; other=$(sed -n 's/^Out //p' "$taken")
    if [ -n "$other" ] && [ "$other" != "$out" ] && [ -d "$other" ]; then queue="$queue-$$"; fi
  fi
  CUPS_QUEUE="$queue"
  mkdir -p "$root/ppd" "$CUPS_DIR/spool/tmp" "$CUPS_DIR/cache" "$CUPS_DIR/state/certs" "$CUPS_DIR/log" "$out"
  chmod 755 "$CUPS_DIR" "$root"
  chmod 777 "$out"
  cat > "$root/cups-files.conf" <<EOF
SystemGroup root lpadmin
ServerRoot $root
RequestRoot $CUPS_DIR/spool
TempDir $CUPS_DIR/spool/tmp
CacheDir $CUPS_DIR/cache
StateDir $CUPS_DIR/state
AccessLog $CUPS_DIR/log/access_log
ErrorLog $CUPS_DIR/log/error_log
PageLog $CUPS_DIR/log/page_log
EOF
  cat > "$root/cupsd.conf" <<EOF
LogLevel warn
Listen $CUPS_DIR/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  printf 'Out %s\nAnonDirName %s\nLabel 0\nTitlePref 1\n' "$out" "$out" > "/etc/cups/cups-pdf-$queue.conf"

  /usr/sbin/cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" &
  CUPS_PID=$!
  export CUPS_SERVER="$CUPS_DIR/cups.sock"
  local tries=0
  until lpstat -r 2>/dev/null | grep -q 'is running'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$CUPS_PID" 2>/dev/null; then
      echo "cups_start: the scheduler did not start (see $CUPS_DIR/log/error_log)" >&2
      cups_stop; return 1
    fi
    sleep 0.1
  done
  # lpadmin warns that PPD drivers are deprecated: only a failure is worth showing.
  local said
  if ! said=$(lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
      -o pdftops-renderer-default=pdftocairo 2>&1); then
    echo "cups_start: lpadmin: $said" >&2
    cups_stop; return 1
  fi
  export KAVURO_TEST_PRINTER="$queue" KAVURO_TEST_PRINTER_OUT="$out"
}

cups_stop() {
  if [ -n "${CUPS_PID:-}" ]; then
    kill "$CUPS_PID" 2>/dev/null && { wait "$CUPS_PID" 2>/dev/null || true; }
    CUPS_PID=""
  fi
  [ -n "${CUPS_QUEUE:-}" ] && rm -f "/etc/cups/cups-pdf-$CUPS_QUEUE.conf"
  return 0
}
