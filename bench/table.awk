# Reads Google Benchmark CSV rows ("name",iterations,real_time,cpu_time,time_unit,...,counters)
# named "<figure>:<variant>" and prints each figure's "quorvel" row beside its baselines with the
# ratio quorvel / baseline and the target where there is one. Memory figures compare the
# "peak_mb" counter instead of time. A figure with a time limit is printed against that limit, in
# seconds, then beside its baselines if it has any. A benchmark that reports an error (a wrong
# outcome) misses its target.
BEGIN {
  FS = ","
  target["utf8_to_gbk:icu"] = 1.2
  target["gbk_to_utf8:icu"] = 1.2
  target["http_request_1000_posts:libcurl"] = 1.2
  target["list_goods_1000_http:libcurl"] = 1.3
  target["list_goods_1000_https:libcurl"] = 1.3
  memory_target["reply_50mb_peak_memory"] = 3
  limit_s["any_bytes_10mb"] = 5
  # One regular-expression execution: 5 s, plus 0.1 s for one that runs into the limit.
  limit_s["regex_fail_1mb"] = 5.1
  limit_s["regex_fail_100mb"] = 5.1
  limit_s["regex_fail_200mb"] = 5.1
  limit_s["regex_lazy_span_10mb"] = 5
  limit_s["regex_orders_10mb"] = 5
  per_second["ns"] = 1e9; per_second["us"] = 1e6; per_second["ms"] = 1e3; per_second["s"] = 1
}
/^name,/ {
  delete column
  for (i = 1; i <= NF; i++) { field = $i; gsub(/"/, "", field); column[field] = i }
  next
}
/^"/ {
  name = $1
  gsub(/"/, "", name)
  sub(/^run\//, "", name)
  sub(/\/.*$/, "", name)
  split(name, parts, ":")
  figure = parts[1]
  variant = parts[2]
  unit = $(column["time_unit"])
  if (("peak_mb" in column) && $(column["peak_mb"]) != "") {
    value[figure, variant] = $(column["peak_mb"]); unit = "MB peak"
    times_reply[figure, variant] = $(column["peak_x_reply"])
    extra[figure, variant] = sprintf("%.2f x reply", times_reply[figure, variant])
  } else {
    value[figure, variant] = $(column["real_time"])
    if ($(column["items_per_second"]) != "")
      extra[figure, variant] = sprintf("%.0f items/s", $(column["items_per_second"]))
  }
  if ($(column["error_occurred"]) == "true") {
    failed[figure, variant] = 1
    message = $(column["error_message"]); gsub(/"/, "", message)
    extra[figure, variant] = "error: " message
  }
  units[figure] = unit
  if (unit in per_second) seconds[figure, variant] = value[figure, variant] / per_second[unit]
  if (!(figure in seen)) { seen[figure] = 1; order[++figures] = figure }
  if (variant != "quorvel") baselines[figure] = baselines[figure] " " variant
}
END {
  printf "%-26s %-12s %12s %12s %7s %7s  %s\n", "figure", "baseline", "quorvel", "baseline", "ratio", "target", "note"
  for (f = 1; f <= figures; f++) {
    figure = order[f]
    if (figure in limit_s) {
      ours = seconds[figure, "quorvel"]
      verdict = ours <= limit_s[figure] && !((figure, "quorvel") in failed) ? "met" : "MISSED"
      printf "%-26s %-12s %9.2f %-2s %12s %7s %7s  %s %s\n", figure, "-", ours, "s", "-", "-", "<=" limit_s[figure] "s",
             verdict, extra[figure, "quorvel"]
    }
    n = split(baselines[figure], list, " ")
    for (b = 1; b <= n; b++) {
      base = list[b]
      ours = value[figure, "quorvel"]; theirs = value[figure, base]
      ratio = theirs > 0 ? ours / theirs : 0
      key = figure ":" base
      goal = (key in target) ? sprintf("%.1f", target[key]) : "-"
      verdict = (key in target) ? (ratio <= target[key] ? "met" : "MISSED") : ""
      if (figure in memory_target) {
        goal = memory_target[figure] "x"
        verdict = times_reply[figure, "quorvel"] <= memory_target[figure] ? "met" : "MISSED"
      }
      printf "%-26s %-12s %9.1f %-2s %9.1f %-2s %7.2f %7s  %s %s\n", figure, base, ours, short(units[figure]), theirs,
             short(units[figure]), ratio, goal, verdict, extra[figure, "quorvel"]
    }
  }
  print "ratio = quorvel / baseline (time, or peak memory for reply_50mb_peak_memory); lower is better."
  print "reply_50mb_peak_memory: its target (3x) is the peak over the reply's size, in the note."
  print "A figure with a time limit (<=...s) is held to it, for one run, in seconds."
}
function short(u) { return u == "MB peak" ? "MB" : u }
