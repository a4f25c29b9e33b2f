# Prints the benchmarks' tab-separated rows (figure, measure, variant, unit, min, median, max,
# ratio, target, verdict) as one aligned table, naming each figure and measure once.
BEGIN {
  FS = "\t"
  split("figure measure variant unit min median max ratio target verdict", heading, " ")
  columns = 10
  for (c = 1; c <= columns; c++) { cell[0, c] = heading[c]; width[c] = length(heading[c]) }
}
{
  ++rows
  for (c = 1; c <= columns; c++) cell[rows, c] = $c
  if ($1 == last_figure && $2 == last_measure) { cell[rows, 1] = ""; cell[rows, 2] = "" }
  else if ($1 == last_figure) cell[rows, 1] = ""
  last_figure = $1; last_measure = $2
  for (c = 1; c <= columns; c++) if (length(cell[rows, c]) > width[c]) width[c] = length(cell[rows, c])
}
END {
  for (r = 0; r <= rows; r++) {
    line = ""
    for (c = 1; c <= columns; c++) {
      numeric = c >= 5 && c <= 8
      line = line sprintf(numeric ? "%*s  " : "%-*s  ", width[c], cell[r, c])
    }
    sub(/ +$/, "", line)
    print line
  }
  printf "\nratio = quorvel's median / the baseline's median (lower is better). Each figure: one warm-up round,\n"
  printf "then %d rounds taking turns (quorvel, then each baseline); min, median, max over those rounds.\n", rounds
  printf "target <=N s: quorvel's slowest round (max) ends within N seconds.\n"
  printf "peak memory: the growth of the process's peak resident memory during one sample. Cores: %d.\n", cores
}
