ptf $
$N$
