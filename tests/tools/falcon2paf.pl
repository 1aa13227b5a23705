#!/usr/bin/perl
# FALCON overlap lines (13 fields) -> PAF, one record per pair of reads, for an
# assembler that reads PAF (miniasm). The first line of a pair gives the record:
#   query name, length, start, end; strand "+" for target strand 0, else "-";
#   target name, length, start, end; matching bases = identity x block length,
#   rounded; block length = the longer of the two spans; mapping quality 255.
# Blank lines and FALCON's end marker "---" are skipped.
#
#   falcon2paf.pl < in.ovl > out.paf
use strict;
use warnings;

my %seen;
my $records = 0;
while (my $l = <STDIN>) {
  next if $l =~ /^\s*$/ || $l =~ /^---\s*$/;
  my @f = split ' ', $l;
  die "falcon2paf.pl: line $.: fewer than 13 fields\n" if @f < 13;
  my ($q, $t, undef, $identity, undef, $qs, $qe, $ql, $tstrand, $ts, $te, $tl) = @f;
  my $key = $q lt $t ? "$q $t" : "$t $q";
  next if $seen{$key}++;
  my $block = ($qe - $qs) > ($te - $ts) ? ($qe - $qs) : ($te - $ts);
  my $matches = int($identity / 100 * $block + 0.5);
  print join("\t", $q, $ql, $qs, $qe, $tstrand == 0 ? '+' : '-', $t, $tl, $ts, $te, $matches,
             $block, 255), "\n";
  $records++;
}
print STDERR "falcon2paf: $records records\n";
