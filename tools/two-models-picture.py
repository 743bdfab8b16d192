# The picture of one line in both models (docs/two-models.png), from two runs:
#   glimmerline-sim --input one.csv --run-name r --begin 700 --end 800 --pixel-width 0.02 \
#       --lorentzian 0 --gaussian 0.1 --square 0 --scale-factor 1 --temperature 5000 --model classic|exact
# with one.csv holding one line at 750 nm; then
#   python3 tools/two-models-picture.py CLASSIC.dat EXACT.dat two.svg && convert two.svg docs/two-models.png
import sys
def load(p):
    xs=[];ys=[]
    for line in open(p).read().split('\n')[1:]:
        f=line.split()
        if len(f)==2: xs.append(float(f[0])); ys.append(float(f[1]))
    return xs,ys
classic=load(sys.argv[1]); exact=load(sys.argv[2]); out=sys.argv[3]
x0,x1=749.5,750.5
W,H=900,520; L,R,T,B=80,30,50,70
ymax=max(max(classic[1]),max(exact[1]))*1.08
px=lambda x: L+(x-x0)/(x1-x0)*(W-L-R)
py=lambda y: H-B-y/ymax*(H-T-B)
def steps(xs,ys):
    w=xs[1]-xs[0]; pts=[]
    for x,y in zip(xs,ys):
        if x+w/2<x0 or x-w/2>x1: continue
        a=max(x-w/2,x0); b=min(x+w/2,x1)
        pts+= [(px(a),py(y)),(px(b),py(y))]
    return ' '.join(f'{a:.1f},{b:.1f}' for a,b in pts)
s=[f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" font-family="DejaVu Sans" font-size="15">',
   f'<rect width="{W}" height="{H}" fill="white"/>',
   f'<rect x="{L}" y="{T}" width="{W-L-R}" height="{H-T-B}" fill="none" stroke="black"/>']
for i in range(0,11):
    x=x0+i*0.1; X=px(x)
    s.append(f'<line x1="{X:.1f}" y1="{H-B}" x2="{X:.1f}" y2="{H-B+6}" stroke="black"/>')
    if i%2==0: s.append(f'<text x="{X:.1f}" y="{H-B+24}" text-anchor="middle">{x:.1f}</text>')
s.append(f'<text x="{(L+W-R)/2}" y="{H-15}" text-anchor="middle">wavelength [nm]</text>')
s.append(f'<text x="20" y="{(T+H-B)/2}" text-anchor="middle" transform="rotate(-90 20 {(T+H-B)/2})">intensity per pixel</text>')
X=px(750.0)
s.append(f'<line x1="{X:.1f}" y1="{T+80}" x2="{X:.1f}" y2="{H-B}" stroke="#888" stroke-dasharray="5,4"/>')
s.append(f'<polyline points="{steps(*classic)}" fill="none" stroke="#c0392b" stroke-width="2"/>')
s.append(f'<polyline points="{steps(*exact)}" fill="none" stroke="#1f4e9c" stroke-width="2"/>')
s.append(f'<text x="{W-R-10}" y="{T+24}" text-anchor="end" fill="#c0392b">classic: pixels widened to 0.111 nm, peak at 749.90 nm</text>')
s.append(f'<text x="{W-R-10}" y="{T+46}" text-anchor="end" fill="#1f4e9c">exact: 0.02 nm pixels as asked, centred at 750.00 nm</text>')
s.append(f'<text x="{X+6:.1f}" y="{H-B-8}" fill="#555">750 nm, the listed wavelength</text>')
s.append(f'<text x="{W-R-10}" y="{T+68}" text-anchor="end" fill="#333">Gaussian 0.1 nm, broadening 1</text>')
s.append('</svg>')
open(out,'w').write('\n'.join(s))
