#!/usr/bin/perl
# Generated reads and minimap2-like PAF records between them, for tests that compare
# the filter on PAF with the filter on the FALCON lines converted from it.
#
#   pafgen.pl --reads N --genome G --seed S --out PREFIX
#
# Writes PREFIX.fq (FASTQ, the reads in an order of their own, names like
# "m64011_190830_220126/123/ccs", 8-base sequences) and PREFIX.paf. The reads are laid
# on a circular genome of G bases (a bacterial chromosome), each 3,000 to 15,000 bases long, at a random place,
# on a random strand. Every two reads that share at least 500 genome bases give one
# record (the query chosen at random), with the coordinates that place gives: on the
# query's forward strand, on the target's forward strand, strand "-" when the two
# reads lie on opposite strands. Half of the alignments stop up to 150 bases short of
# a read end on either side, as aligners do; identities scatter from 94% to 100%, by
# an NM:i: tag (most records) or by the matches and the block length. A few records
# match a read with itself or join the middles of two reads (internal matches), and a
# few are given a second time. Records come grouped by query, queries in genome order.
use strict;
use warnings;

my ($nreads, $genome, $seed, $out) = (600, 200000, 1, 'gen');
while (@ARGV) {
  my $a = shift @ARGV;
  if ($a eq '--reads') { $nreads = shift @ARGV; }
  elsif ($a eq '--genome') { $genome = shift @ARGV; }
  elsif ($a eq '--seed') { $seed = shift @ARGV; }
  elsif ($a eq '--out') { $out = shift @ARGV; }
  else { die "pafgen.pl: unknown argument $a\n"; }
}
srand($seed);

my @reads;  # [name, length, start, strand]
for my $i (0 .. $nreads - 1) {
  my $len = 3000 + int(rand(12001));
  my $start = int(rand($genome));
  push @reads, ["m64011_190830_220126/" . (1000 + 7 * $i) . "/ccs", $len, $start, rand() < 0.5 ? '+' : '-'];
}
@reads = sort { $a->[2] <=> $b->[2] } @reads;

# The reads file, in an order of its own: every third read first.
open(my $fq, '>', "$out.fq") or die "pafgen.pl: cannot write $out.fq\n";
for my $k (0, 1, 2) {
  for (my $i = $k; $i < @reads; $i += 3) {
    print $fq "\@$reads[$i][0] generated\nACGTACGT\n+\nIIIIIIII\n";
  }
}
close($fq) or die "pafgen.pl: cannot write $out.fq\n";

# The stretch [s, e) of the genome in read r's own coordinates.
sub on_read {
  my ($r, $s, $e) = @_;
  my ($len, $start, $strand) = @{$r}[1 .. 3];
  return $strand eq '+' ? ($s - $start, $e - $start) : ($start + $len - $e, $start + $len - $s);
}

sub identity_tags {
  my ($qspan, $tspan) = @_;
  my $err = rand() * 0.06;
  my $block = ($qspan > $tspan ? $qspan : $tspan) + int(rand(20));
  my $matches = $block - int($block * $err);
  $matches = 0 if $matches < 0;
  my @tags = ('tp:A:P');
  unshift @tags, 'NM:i:' . int(($qspan + $tspan) / 2 * $err) if rand() < 0.8;
  return ($matches, $block, @tags);
}

open(my $paf, '>', "$out.paf") or die "pafgen.pl: cannot write $out.paf\n";
sub record {
  my ($q, $qs, $qe, $strand, $t, $ts, $te) = @_;
  my ($m, $bl, @tags) = identity_tags($qe - $qs, $te - $ts);
  my $line = join("\t", $q->[0], $q->[1], $qs, $qe, $strand, $t->[0], $t->[1], $ts, $te, $m, $bl, 60, @tags);
  print $paf "$line\n";
  print $paf "$line\n" if rand() < 0.01;
}

for my $i (0 .. $#reads) {
  my $q = $reads[$i];
  for my $j (0 .. $#reads) {
    next if $i == $j;
    my $t = $reads[$j];
    # The genome is circular: the target also stands one turn before and after.
    my ($s, $e, $shift) = (0, 0, 0);
    for my $turn (-$genome, 0, $genome) {
      my $ts0 = $t->[2] + $turn;
      my $s1 = $q->[2] > $ts0 ? $q->[2] : $ts0;
      my $e1 = $q->[2] + $q->[1] < $ts0 + $t->[1] ? $q->[2] + $q->[1] : $ts0 + $t->[1];
      ($s, $e, $shift) = ($s1, $e1, $turn) if $e1 - $s1 > $e - $s;
    }
    next if $e - $s < 500;
    # One record per pair: the query is the one the pair's coin names.
    my ($lo, $hi) = $i < $j ? ($i, $j) : ($j, $i);
    next unless ((($lo * 7919 + $hi * 104729) >> 3) % 2 == 0) == ($i == $lo);
    # Alignments that stop short of a read end, on either side of the stretch.
    $s += int(rand(151)) if rand() < 0.5;
    $e -= int(rand(151)) if rand() < 0.5;
    my ($qs, $qe) = on_read($q, $s, $e);
    my ($ts, $te) = on_read($t, $s - $shift, $e - $shift);
    record($q, $qs, $qe, $q->[3] eq $t->[3] ? '+' : '-', $t, $ts, $te);
  }
  # A read with itself, and the middles of two reads (a repeat).
  record($q, 100, $q->[1] - 100, '+', $q, 50, $q->[1] - 150) if rand() < 0.02;
  if (rand() < 0.05) {
    my $t = $reads[int(rand(@reads))];
    record($q, 1000, 2500, '+', $t, 1000, 2500) if $t != $q;
  }
}
close($paf) or die "pafgen.pl: cannot write $out.paf\n";
