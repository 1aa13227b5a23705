#!/usr/bin/perl
# PAF (minimap2) -> FALCON overlap lines (13 fields), for tests that compare the
# filter reading PAF with the filter reading the FALCON file written from it.
#
#   paf2falcon.pl [--endslack N] [--fasta READS] [--records FILE] < in.paf > out.ovl
#
# With --records, FILE gets one line for each line written: the line of the PAF
# record it stands for (so that a test can tell which records' lines all survive).
#
# Each record stands for up to two lines, the one from the query read, then the one
# from the target read:
# - a record of one read with itself is skipped;
# - identity: with an NM:i: tag 100 - 200 x NM / (query span + target span), else
#   100 x matches / block length (0 when that span or length is 0); below 0 it is 0;
#   printed with "%5.2f";
# - end slack N (default 100): on each side of the alignment (on "-" the query's left
#   side faces the target's right side), m = the smaller of the two reads' unaligned
#   bases there; if m <= N both shrink by m; then each still <= N becomes 0;
# - the line from read A against read B: A start, end and length; strand 0 for "+",
#   1 for "-"; B start, end (forward strand) and length; "contains" when B is
#   covered whole and A is not or is longer, "contained" when A is covered whole and
#   B is not or is longer, else "overlap"; score -(B span). Not written when A
#   reaches neither of its ends (an internal match).
# Reads are named as in the PAF, or, with --fasta, numbered in the order of the
# FASTA (or FASTQ, plain or gzip) file's records by the first word of their header,
# names absent from it numbered after them in order of first appearance.
# The counts of records, lines, self records and internal matches go to standard
# error. A malformed record ends the script with status 1, naming its line.
use strict;
use warnings;

my $slack = 100;
my $fasta;
my $recordsfile;
while (@ARGV) {
  my $a = shift @ARGV;
  if ($a eq '--endslack') { $slack = shift @ARGV; }
  elsif ($a eq '--fasta') { $fasta = shift @ARGV; }
  elsif ($a eq '--records') { $recordsfile = shift @ARGV; }
  else { die "paf2falcon.pl: unknown argument $a\n"; }
}

my %number;
my $next = 0;
if (defined $fasta) {
  my $cmd = $fasta =~ /\.gz$/ ? "gzip -dc '$fasta' |" : "< $fasta";
  open(my $in, $cmd) or die "paf2falcon.pl: cannot read $fasta\n";
  my $fastq = 0;
  my $line = 0;
  while (my $l = <$in>) {
    $line++;
    if ($line == 1) { $fastq = substr($l, 0, 1) eq '@'; }
    # In FASTQ, a header is every fourth line (single-line records).
    next if $fastq ? ($line % 4 != 1) : substr($l, 0, 1) ne '>';
    chomp $l;
    my ($name) = substr($l, 1) =~ /^([^ \t]*)/;
    $number{$name} = $next++ unless exists $number{$name};
  }
  close($in) or die "paf2falcon.pl: cannot read $fasta\n";
}
sub id_of {
  my ($name) = @_;
  return $name unless defined $fasta;
  $number{$name} = $next++ unless exists $number{$name};
  return $number{$name};
}

my $recout;
if (defined $recordsfile) { open($recout, '>', $recordsfile) or die "paf2falcon.pl: cannot write $recordsfile\n"; }
my ($records, $lines, $self, $internal) = (0, 0, 0, 0);
while (my $l = <STDIN>) {
  chomp $l;
  next if $l =~ /^\s*$/;
  my @f = split /\t/, $l, -1;
  die "paf2falcon.pl: line $.: fewer than 12 fields\n" if @f < 12;
  for my $i (1, 2, 3, 6, 7, 8, 9, 10, 11) {
    die "paf2falcon.pl: line $.: field " . ($i + 1) . " is not a number\n" unless $f[$i] =~ /^\d+$/;
  }
  my ($qn, $ql, $qs, $qe, $st, $tn, $tl, $ts, $te, $m, $bl) = @f[0 .. 10];
  die "paf2falcon.pl: line $.: bad strand\n" unless $st eq '+' || $st eq '-';
  die "paf2falcon.pl: line $.: bad coordinates\n" if $qs > $qe || $qe > $ql || $ts > $te || $te > $tl;
  $records++;
  my ($qid, $tid) = (id_of($qn), id_of($tn));
  if ($qn eq $tn) { $self++; next; }
  my ($nm) = map { /^NM:i:(\d+)$/ ? ($1) : () } @f[12 .. $#f];
  my $d = 0;
  if (defined $nm) {
    my $spans = ($qe - $qs) + ($te - $ts);
    $d = 100.0 - 200.0 * $nm / $spans if $spans > 0;
  } elsif ($bl > 0) {
    $d = 100.0 * $m / $bl;
  }
  $d = 0 if $d < 0;
  my $identity = sprintf("%5.2f", $d);

  # Unaligned bases: query left/right, target left/right.
  my ($qL, $qR, $tL, $tR) = ($qs, $ql - $qe, $ts, $tl - $te);
  my @sides = $st eq '+' ? ([\$qL, \$tL], [\$qR, \$tR]) : ([\$qL, \$tR], [\$qR, \$tL]);
  for my $side (@sides) {
    my ($x, $y) = @$side;
    my $min = $$x < $$y ? $$x : $$y;
    if ($min <= $slack) { $$x -= $min; $$y -= $min; }
    $$x = 0 if $$x <= $slack;
    $$y = 0 if $$y <= $slack;
  }
  my @q = ($qid, $qL, $ql - $qR, $ql);
  my @t = ($tid, $tL, $tl - $tR, $tl);
  my $strand = $st eq '+' ? 0 : 1;
  for my $pair ([\@q, \@t], [\@t, \@q]) {
    my ($A, $B) = @$pair;
    my ($aid, $as, $ae, $al) = @$A;
    my ($bid, $bs, $be, $bl2) = @$B;
    if ($as != 0 && $ae != $al) { $internal++; next; }
    my $awhole = $as == 0 && $ae == $al;
    my $bwhole = $bs == 0 && $be == $bl2;
    my $type = 'overlap';
    if ($bwhole && (!$awhole || $al > $bl2)) { $type = 'contains'; }
    elsif ($awhole && (!$bwhole || $bl2 > $al)) { $type = 'contained'; }
    printf "%s %s %d %s 0 %d %d %d %d %d %d %d %s\n", $aid, $bid, -($be - $bs), $identity, $as, $ae,
      $al, $strand, $bs, $be, $bl2, $type;
    print $recout "$.\n" if defined $recout;
    $lines++;
  }
}
if (defined $recout) { close($recout) or die "paf2falcon.pl: cannot write $recordsfile\n"; }
print STDERR "paf2falcon: $records records, $lines lines, $self self records, $internal internal matches\n";
